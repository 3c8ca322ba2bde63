#pragma once
#include <QWidget>

#include "app/SettingsFile.h"

class QLabel;

namespace app {

// The settings tab (系统设置): the server with its provider, port and
// security, the login, the sender, the greeting name, the usage note and
// which settings file is in use. It keeps the fields consistent as the user
// edits them; storing them is SettingsFile's job.
class SettingsTab : public QWidget {
  Q_OBJECT

 public:
  explicit SettingsTab(QWidget* parent = nullptr);

  const SettingsFields& Fields() const { return fields_; }

  // Shows the file the settings are kept in.
  void ShowSettingsFile(const SettingsFile& file);
  // Selects the provider whose server the field holds, else 自定义.
  void ShowProviderOfServer();
  // The last message about a refused or misunderstood entry; empty if none.
  QString Message() const;

 private slots:
  void ApplyProvider(int index);
  void ProposePort(int securityIndex);
  void SplitServerAndPort();

 private:
  QWidget* BuildLoginGroup();
  QWidget* BuildUserGroup();
  QLineEdit* NewEdit(const char* name, const QString& label);
  void ShowMessage(const QString& text);

  SettingsFields fields_;
  QLabel* message_ = nullptr;
  QLabel* fileLabel_ = nullptr;
};

}  // namespace app
