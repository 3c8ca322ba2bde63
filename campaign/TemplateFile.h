#pragma once
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <string>

#include "campaign/MessageComposer.h"

namespace campaign {

// A template file that cannot be read as one; the text is Chinese (UTF-8)
// and names the file.
class ETemplateFile : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A message kept for later campaigns: its subject, body, content type and
// charset, its attachments and the column of per-row attachments. Fields
// stay as written, to be merged with the list of the campaign that uses
// it. The file is JSON (UTF-8), so that a user may read it.
std::string TemplateFileBytes(const MessageTemplate& message);
// The template's parts over `message`: what a template does not hold (the
// sender, the list's columns) stays as it was.
void ApplyTemplateFile(std::string_view bytes, MessageTemplate& message);

// The folder of the user's templates: templates/ in the user's data
// folder, beside the campaign journal.
QString TemplateFolder();
// The file of a template by its name ("春节问候" -> …/templates/春节问候.json).
QString TemplatePath(const QString& name);
// Written privately (0600; the folder 0700): a template may name people.
// Throws ETemplateFile.
void SaveTemplate(const QString& path, const MessageTemplate& message);
// Throws ETemplateFile.
void LoadTemplate(const QString& path, MessageTemplate& message);
// The names of the saved templates, sorted.
QStringList SavedTemplates();

}  // namespace campaign
