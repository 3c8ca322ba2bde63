// Any file through the text import as the window and bulkmail-send run it:
// decoded, planned (address lines or a table, with the guessed columns),
// imported into a list. Every line is taken, skipped or refused with a
// Chinese reason, and the refused text stays short.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "recipients/FileImport.h"
#include "recipients/RecipientList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const platform::ScopedSystem system(fuzz::PickLanguage(input.TakeByte()));
  const bool header = input.TakeByte() % 2 == 0;
  const recipients::TextImportPlan plan = recipients::PlanTextImport(std::string(input.Rest()));
  fuzz::Require(plan.preview.size() <= recipients::kPreviewRows);
  recipients::ColumnMapping mapping = plan.guess.mapping;
  mapping.headerRow = mapping.headerRow || header;
  recipients::TRecipientList list;
  const recipients::ImportSummary summary = recipients::RunTextImport(plan, mapping, list);
  fuzz::Require(summary.added == static_cast<size_t>(list.Count()));
  for (const recipients::RefusedLine& line : summary.refused) {
    fuzz::Require(line.offset + line.size <= summary.refusedText.size());
    fuzz::Require(line.size <= 1024);
    fuzz::Require(line.reason != nullptr && line.reason[0] != '\0');
  }
  return 0;
}
