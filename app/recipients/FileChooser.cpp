/*
 * Implements the file chooser with Qt's file dialogs. Filters in the "text|pattern|text|pattern"
 * form are turned into Qt name filters by QtNameFilters and QtPatterns. Run shows the dialog
 * modally and returns the first selected name, or nothing.
 */
#include "app/recipients/FileChooser.h"

#include <QFileDialog>

namespace recipients {

FileChooser::~FileChooser() = default;

namespace {

// A pattern list of the filter form ("*.txt;*.doc") in the dialog's form;
// "*.*" matches names without a dot too.
QString QtPatterns(const QString& patterns) {
  QStringList result;
  const QStringList parts = patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  for (const QString& part : parts) {
    const QString pattern = part.trimmed();
    // For example, " *.txt;*.*" becomes "*.txt *".
    result << (pattern == QStringLiteral("*.*") ? QStringLiteral("*") : pattern);
  }
  return result.join(QLatin1Char(' '));
}

std::optional<QString> Run(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  // A cancelled dialog, an empty selection or an empty first name all give nothing.
  if (files.isEmpty() || files.front().isEmpty()) return std::nullopt;
  return files.front();
}

}  // namespace

QStringList QtNameFilters(const QString& filter) {
  QStringList filters;
  const QStringList parts = filter.split(QLatin1Char('|'));
  // Parts are taken in text and pattern pairs; a trailing text with no pattern is dropped. For
  // example, "所有文件(*.*)|*.*" gives "所有文件(*.*) (*)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    // The dialog reads the patterns from the last parentheses; the text
    // before them is what the user sees.
    filters << parts[i] + QStringLiteral(" (") + QtPatterns(parts[i + 1]) + QLatin1Char(')');
  }
  return filters;
}

std::optional<QString> QtFileChooser::ChooseOpenFile(QWidget* parent, const QString& filter) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  // An empty filter leaves the dialog's own default filter.
  if (!filter.isEmpty()) dialog.setNameFilters(QtNameFilters(filter));
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  return Run(dialog);
}

std::optional<QString> QtFileChooser::ChooseSaveFile(QWidget* parent, const QString& filter, bool confirmOverwrite) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  if (!filter.isEmpty()) dialog.setNameFilters(QtNameFilters(filter));
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  // The overwrite check follows confirmOverwrite: true keeps the question, false turns it off.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !confirmOverwrite);
  // An empty default suffix means a name typed without an extension is returned unchanged.
  dialog.setDefaultSuffix(QString());
  dialog.setSizeGripEnabled(true);
  return Run(dialog);
}

}  // namespace recipients
