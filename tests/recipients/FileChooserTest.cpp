/*
 * Checks how QtNameFilters turns "text|pattern" filter strings into Qt name filters, then drives a
 * real QFileDialog through QtFileChooser. AnswerNextModal registers a handler that answers the
 * next modal dialog of the given type, so it has to be called before the chooser opens the dialog.
 * The save case records the dialog's options, default suffix and filters before choosing a file,
 * and the open case cancels.
 */
#include "app/recipients/FileChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ModalAnswer.h"

namespace recipients {
namespace {

using testing::AnswerNextModal;

struct FilterCase {
  const char* what;
  QString filter;
  QStringList expected;
};

// Text and patterns alternate, separated by "|"; patterns joined by ";" become space-separated,
// "*.*" becomes "*", and an empty filter or a text with no pattern gives no filters.
TEST(QtNameFilters, FromTextPatternPairs) {
  const FilterCase cases[] = {
      {"every file", QStringLiteral("所有文件(*.*)|*.*"), {QStringLiteral("所有文件(*.*) (*)")}},
      {"list files", QStringLiteral("quelmar email addr file(*.ydb)|*.ydb"),
       {QStringLiteral("quelmar email addr file(*.ydb) (*.ydb)")}},
      {"several pairs and patterns", QStringLiteral("Text|*.txt;*.csv|All|*.*"),
       {QStringLiteral("Text (*.txt *.csv)"), QStringLiteral("All (*)")}},
      {"no filter", QString(), {}},
      {"text without pattern", QStringLiteral("Text"), {}},
  };
  for (const FilterCase& c : cases) EXPECT_EQ(QtNameFilters(c.filter), c.expected) << c.what;
}

// The real save dialog: asks before overwriting, takes the name as typed
// (no extension added), and cancelling gives nothing.
TEST(QtFileChooser, SaveDialogTakesTheNameAsTyped) {
  QTemporaryDir dir;
  QtFileChooser chooser;
  QFileDialog::Options options;
  QString defaultSuffix = QStringLiteral("unset");
  QStringList filters;
  // The handler captures by reference what the dialog was set up with, so the checks below can run
  // after ChooseSaveFile returns.
  AnswerNextModal<QFileDialog>([&](QFileDialog* dialog) {
    options = dialog->options();
    defaultSuffix = dialog->defaultSuffix();
    filters = dialog->nameFilters();
    dialog->selectFile(QDir(dir.path()).filePath(QStringLiteral("saved")));
    static_cast<QDialog*>(dialog)->accept();  // as the Save button does
  });
  const std::optional<QString> file =
      chooser.ChooseSaveFile(nullptr, QStringLiteral("quelmar email addr file(*.ydb)|*.ydb"), true);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(*file, QDir(dir.path()).filePath(QStringLiteral("saved")));
  // The overwrite confirmation must be left on, and an empty default suffix means no extension is
  // appended to "saved".
  EXPECT_FALSE(options.testFlag(QFileDialog::DontConfirmOverwrite));
  EXPECT_TRUE(defaultSuffix.isEmpty());
  EXPECT_EQ(filters, QStringList{QStringLiteral("quelmar email addr file(*.ydb) (*.ydb)")});

  // A rejected dialog makes ChooseOpenFile return an empty optional.
  AnswerNextModal<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
  EXPECT_FALSE(chooser.ChooseOpenFile(nullptr, QStringLiteral("所有文件(*.*)|*.*")).has_value());
}

}  // namespace
}  // namespace recipients
