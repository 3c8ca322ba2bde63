/*
 * Feeds rows of names and addresses through ImportTally one at a time and hands any refusal reason
 * to Refuse with the row's one-based number. It then takes the kept rows and the summary and
 * compares them with table-driven expectations. The helpers only build rows: Numbered makes rows
 * with distinct addresses, Joined concatenates lists in argument order, and NamesOf lists the
 * names a case expects to survive. A second test checks that a kept row stores its own trimmed
 * address rather than that of a later duplicate.
 */
#include "recipients/ImportTally.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace recipients {
namespace {

// Marks a row whose name was replaced; per the cases, it counts toward replacedNames only when its
// row is kept.
struct Offered {
  std::string name;
  std::string address;
  bool nameReplaced = false;
};

// expectedRows only sizes the tally: the case with 0 and 1000 rows expects the same outcome as a
// case with a generous hint would.
struct TallyCase {
  const char* what;
  size_t expectedRows;
  std::vector<Offered> offered;
  std::vector<std::string> keptNames;
  size_t duplicates;
  size_t invalid;
  size_t replacedNames;
};

std::vector<Offered> Numbered(size_t count, const std::string& prefix) {
  std::vector<Offered> rows;
  for (size_t i = 0; i < count; ++i) rows.push_back({prefix + std::to_string(i), prefix + std::to_string(i) + "@example.com"});
  return rows;
}

std::vector<std::string> NamesOf(const std::vector<Offered>& rows) {
  std::vector<std::string> names;
  for (const Offered& row : rows) names.push_back(row.name);
  return names;
}

// The fold inserts each part after the previous ones, so Joined(one, again, again, again) holds
// four rows with "first" at the front.
template <class... Parts>
std::vector<Offered> Joined(const Parts&... parts) {
  std::vector<Offered> all;
  (all.insert(all.end(), parts.begin(), parts.end()), ...);
  return all;
}

// The address seen first keeps its row wherever the repeat comes: at once,
// within the few rows whose look-up is still waiting, or far later.
TEST(ImportTally, TheFirstOfEqualAddressesIsKept) {
  const std::vector<Offered> forty = Numbered(40, "r");
  const std::vector<Offered> one = {{"first", "same@example.com"}};
  const std::vector<Offered> again = {{"again", "SAME@Example.COM"}};
  std::vector<Offered> everyRepeat = Joined(one, again, again, again);
  const TallyCase cases[] = {
      {"next row", 10, Joined(one, again), {"first"}, 1, 0, 0},
      {"three rows later", 10, Joined(one, Numbered(2, "m"), again), {"first", "m0", "m1"}, 1, 0, 0},
      {"one row further than the waiting rows", 64, Joined(one, Numbered(16, "m"), again),
       NamesOf(Joined(one, Numbered(16, "m"))), 1, 0, 0},
      {"far later", 64, Joined(one, forty, again), NamesOf(Joined(one, forty)), 1, 0, 0},
      {"repeated in a row", 10, everyRepeat, {"first"}, 3, 0, 0},
      {"a repeat of every row, in the same order", 100, Joined(forty, forty), NamesOf(forty), 40, 0, 0},
      {"table smaller than the rows: it grows", 0, Joined(Numbered(500, "g"), Numbered(500, "g")),
       NamesOf(Numbered(500, "g")), 500, 0, 0},
      {"invalid rows between", 10,
       {{"a", "a@example.com"}, {"bad", "not an address"}, {"b", "b@example.com"}, {"dup", "A@EXAMPLE.COM"}},
       {"a", "b"}, 1, 1, 0},
      {"a replaced name counts only when its row is kept", 10,
       {{"x?", "x@example.com", true}, {"y?", "X@example.com", true}, {"z", "z@example.com"}},
       {"x?", "z"}, 1, 0, 1},
      {"same address in other forms", 10,
       {{"a", "a@example.com"}, {"b", " a@example.com "}, {"c", "\tA@Example.COM"}}, {"a"}, 2, 0, 0},
      {"nothing offered", 0, {}, {}, 0, 0, 0},
  };
  for (const TallyCase& c : cases) {
    ImportTally tally(c.expectedRows);
    for (size_t i = 0; i < c.offered.size(); ++i) {
      const Offered& row = c.offered[i];
      // Duplicates make Offer return null (KeptRowsKeepTheirOwnAddress shows this), so only
      // invalid rows reach Refuse, numbered from 1.
      if (const char* why = tally.Offer(row.name, row.address, row.nameReplaced)) tally.Refuse(i + 1, row.address, why);
    }
    const RowStore rows = tally.TakeRows();
    const ImportSummary summary = tally.TakeSummary();
    std::vector<std::string> names;
    for (size_t i = 0; i < rows.Size(); ++i) names.emplace_back(rows.Name(i));
    EXPECT_EQ(names, c.keptNames) << c.what;
    // added must match the kept rows, so a duplicate or invalid row never counts as added.
    EXPECT_EQ(summary.added, c.keptNames.size()) << c.what;
    EXPECT_EQ(summary.duplicates, c.duplicates) << c.what;
    EXPECT_EQ(summary.invalid, c.invalid) << c.what;
    EXPECT_EQ(summary.replacedNames, c.replacedNames) << c.what;
  }
}

// The kept rows carry their own address, trimmed, not the one of a later
// duplicate.
TEST(ImportTally, KeptRowsKeepTheirOwnAddress) {
  ImportTally tally(4);
  // Blanks around the address are trimmed when stored, but its case is kept as offered.
  EXPECT_EQ(tally.Offer("a", "  Mixed@Example.com\t"), nullptr);
  // This differs from the first address only in case, so it is a duplicate, yet Offer still
  // returns null for it.
  EXPECT_EQ(tally.Offer("b", "mixed@example.com"), nullptr);
  EXPECT_EQ(tally.Offer("c", "c@example.com"), nullptr);
  EXPECT_NE(tally.Offer("d", "d@"), nullptr);
  const RowStore rows = tally.TakeRows();
  ASSERT_EQ(rows.Size(), 2u);
  EXPECT_EQ(rows.Address(0), "Mixed@Example.com");
  EXPECT_EQ(rows.Address(1), "c@example.com");
}

}  // namespace
}  // namespace recipients
