#pragma once
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace recipients {

// Asks the user for a file name; tests put in a chooser of their own.
// Filters come in the "text|pattern|text|pattern" form.
class FileChooser {
 public:
  virtual ~FileChooser();
  virtual std::optional<QString> ChooseOpenFile(QWidget* parent, const QString& filter) = 0;
  virtual std::optional<QString> ChooseSaveFile(QWidget* parent, const QString& filter, bool confirmOverwrite) = 0;
};

// The desktop's file dialogs. The name is returned as chosen: no extension
// is appended.
class QtFileChooser : public FileChooser {
 public:
  std::optional<QString> ChooseOpenFile(QWidget* parent, const QString& filter) override;
  std::optional<QString> ChooseSaveFile(QWidget* parent, const QString& filter, bool confirmOverwrite) override;
};

// "所有文件(*.*)|*.*" to the name filters of a Qt file dialog. "*.*" means
// every file, as it does on the desktop the filters were written for.
QStringList QtNameFilters(const QString& filter);

}  // namespace recipients
