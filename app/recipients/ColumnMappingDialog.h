#pragma once
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "recipients/ColumnMapping.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QTableWidget;

namespace recipients {

// Asks which column holds the name and which the e-mail address, when a
// table's columns are not obvious, with a preview of its first rows. For a
// workbook it also offers the sheet.
class TfrmColumnMapping : public QDialog {
  Q_OBJECT

 public:
  using Rows = std::vector<std::vector<std::string>>;
  // The first rows (UTF-8) of a sheet, by its position.
  using SheetPreview = std::function<Rows(int sheet)>;

  TfrmColumnMapping(QWidget* parent, Rows preview, const ColumnGuess& guess,
                    std::vector<std::string> sheetNames = {}, SheetPreview sheetPreview = {});

  ColumnMapping Mapping() const;
  int Sheet() const;

  void Accept();

 private:
  void ShowRows(const ColumnGuess& guess);
  void SheetChanged(int sheet);

  Rows preview_;
  SheetPreview sheetPreview_;
  QComboBox* sheet_ = nullptr;
  QComboBox* nameColumn_;
  QComboBox* emailColumn_;
  QCheckBox* headerRow_;
  QTableWidget* table_;
  QLabel* problem_;
};

}  // namespace recipients
