// orlevan-data export|import users|programs|ledger [FOLDER]: the record files as CSV.
// export writes the file's records on standard output; import reads them from standard input,
// checks every row and adds them all, or none when any row is bad.
// Exit status: 0 done, 1 bad rows or a failure part-way (what went in is whole), 2 could not run.
#include <cstdio>
#include <string>

#include "tools/lib/exchange.h"

namespace {

constexpr const char* kUsage = "usage: orlevan-data export|import users|programs|ledger [FOLDER]\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

std::string read_all(std::FILE* in) {
  std::string text;
  char buf[1 << 16];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) text.append(buf, n);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc < 3 || argc > 4) return usage();
  const std::string verb = argv[1];
  const tools::Table* table = tools::table_named(argv[2]);
  if (!table || (verb != "export" && verb != "import")) return usage();
  data::ThrowingHost host;
  data::Station station(host, tools::kStoreOptions, argc > 3 ? argv[3] : "");
  tools::Outcome out;
  try {
    if (verb == "export") {
      out = tools::export_csv(station, *table,
                              [](std::string_view s) { std::fwrite(s.data(), 1, s.size(), stdout); });
      if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "orlevan-data: cannot write the output\n");
        return 2;
      }
    } else {
      out = tools::import_csv(station, *table, read_all(stdin));
    }
  } catch (const data::StoreHalted& h) {
    std::fprintf(stderr, "orlevan-data: %s\n", h.report.line().c_str());
    return 2;
  }
  for (const std::string& e : out.errors) std::fprintf(stderr, "%s\n", e.c_str());
  if (!out.done.empty()) std::printf("%s\n", out.done.c_str());
  return out.status;
}
