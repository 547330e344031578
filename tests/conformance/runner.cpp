// conformance FILE...: runs every case of the case tables and reports each failure.
// Exit status: 0 all passed, 1 some failed, 2 a table is malformed or names a routine or
// argument that no subsystem registered.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/conformance/case_args.hpp"

// Each subsystem registers its routines from its routines_<name>.cpp: one line here for
// the declaration and one in all_routines().
void register_text_routines(Registry& registry);
void register_web_routines(Registry& registry);

namespace {

Registry all_routines() {
  Registry registry;
  register_text_routines(registry);
  register_web_routines(registry);
  return registry;
}

struct Tally {
  int passed = 0;
  int failed = 0;
  int table_errors = 0;
};

bool is_skipped(const std::string& line) {
  const std::size_t first = line.find_first_not_of(" \t\r");
  return first == std::string::npos || line[first] == '#';
}

// Checks the shape of a case and that its routine and arguments are known.
const Handler& handler_for(const nlohmann::json& entry, const Registry& registry) {
  if (!entry.is_object()) throw TableError("a case is a JSON object");
  for (const auto& [key, value] : entry.items())
    if (key != "fn" && key != "args" && key != "want" && key != "note")
      throw TableError("unknown key " + key);
  if (!entry.contains("fn") || !entry["fn"].is_string()) throw TableError("fn is missing");
  if (!entry.contains("args") || !entry["args"].is_object())
    throw TableError("args is missing or not an object");
  if (!entry.contains("want")) throw TableError("want is missing");
  if (entry.contains("note") && !entry["note"].is_string())
    throw TableError("note is not a string");

  const auto found = registry.find(entry["fn"].get<std::string>());
  if (found == registry.end()) throw TableError("unknown routine " + entry["fn"].dump());
  const Handler& handler = found->second;
  for (const auto& [key, value] : entry["args"].items())
    if (std::find(handler.params.begin(), handler.params.end(), key) == handler.params.end())
      throw TableError("unknown argument " + key);
  return handler;
}

// Runs one case; prints it when it fails.
void run_case(const std::string& where, const nlohmann::json& entry, const Registry& registry,
              Tally& tally) {
  const Handler& handler = handler_for(entry, registry);
  const Outcome outcome = handler.run(Args(entry["args"]));
  const auto lines = differences(entry["want"], outcome, handler.want_is_object);
  if (lines.empty()) {
    ++tally.passed;
    return;
  }
  ++tally.failed;
  const std::string note = entry.value("note", std::string());
  std::printf("%s: %s%s%s\n", where.c_str(), entry["fn"].get<std::string>().c_str(),
              note.empty() ? "" : ": ", note.c_str());
  for (const std::string& line : lines) std::printf("  %s\n", line.c_str());
}

void run_table(const char* path, const Registry& registry, Tally& tally) {
  std::ifstream table(path, std::ios::binary);
  if (!table) {
    std::printf("%s: cannot be read\n", path);
    ++tally.table_errors;
    return;
  }
  std::string line;
  for (int number = 1; std::getline(table, line); ++number) {
    if (is_skipped(line)) continue;
    const std::string where = std::string(path) + ":" + std::to_string(number);
    try {
      run_case(where, nlohmann::json::parse(line), registry, tally);
    } catch (const nlohmann::json::exception& error) {
      std::printf("%s: table error: %s\n", where.c_str(), error.what());
      ++tally.table_errors;
    } catch (const TableError& error) {
      std::printf("%s: table error: %s\n", where.c_str(), error.what());
      ++tally.table_errors;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: conformance FILE...\n");
    return 2;
  }
  const Registry registry = all_routines();
  Tally tally;
  for (int i = 1; i < argc; ++i) run_table(argv[i], registry, tally);
  std::printf("%d passed, %d failed\n", tally.passed, tally.failed);
  if (tally.table_errors > 0) return 2;
  return tally.failed > 0 ? 1 : 0;
}
