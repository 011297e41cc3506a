// The record files as CSV: one column per field of the record layout under a plain name, text in
// UTF-8 with trailing blanks removed, dates as YYYY-MM-DD (empty for no date), money with two
// decimals, phone numbers as their ten digits (empty for none), other numbers as plain integers.
// Export reads through the store's shared mode in the order of the file's first key; import checks
// every row before it adds any, then adds each with ADD, as any station would.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/station.h"

namespace tools {

enum class Kind { Text, Number, Money, Phone, Date };

struct Column {
  std::string_view name;  // "last_name"
  const data::Field* field;
  Kind kind;
};

struct Table {
  std::string_view word;     // "users", as the command line names it
  const data::FileDef* def;  // the station's record file of the same layout
  std::span<const Column> columns;
};

// The options of the tools' stations: a halt is printed by the tool, not dumped into the folder.
inline constexpr data::StoreOptions kStoreOptions{.dump = false};

// The table a command-line word names, or nullptr.
const Table* table_named(std::string_view word);
data::RecordFile& record_file(data::Station& s, const Table& t);

// The header row and one record's row, each without its line end.
std::string header_row(const Table& t);
void append_row(const Table& t, const std::uint8_t* rec, std::string& out);

// One cell into the record's field: empty when the text is good, else what is wrong with it.
std::string set_cell(const Column& c, std::string_view text, std::uint8_t* rec);

// What a run did: status 0 done, 1 bad input or a failure part-way, 2 could not run; messages for
// standard error, one per line; the line for standard output when it is done.
struct Outcome {
  int status = 0;
  std::vector<std::string> errors;
  std::string done;
  long added = 0;
};

// Writes the CSV of the table's file (CRLF line ends) to `write`, in pieces.
Outcome export_csv(data::Station& s, const Table& t, const std::function<void(std::string_view)>& write);

// Checks every row of `text`, then adds them all (creating the files when the folder has none).
Outcome import_csv(data::Station& s, const Table& t, std::string_view text);

}  // namespace tools
