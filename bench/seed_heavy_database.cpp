// Writes the heavy user's database (heavy_database.hpp) as "tesmo.sqlite3" into a data folder for the start-up
// benchmark, with the reminders and the task reminders switched on. `--first-use` leaves onboarding open, so the
// program opens its main window when it starts; otherwise it starts to the tray alone.
//   seed_heavy_database FOLDER [--first-use]

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string_view>

#include "heavy_database.hpp"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && std::string_view(argv[2]) != "--first-use")) {
    std::fprintf(stderr, "usage: %s FOLDER [--first-use]\n", argv[0]);
    return 2;
  }
  try {
    const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
    std::filesystem::create_directories(folder);
    const auto path = folder / "tesmo.sqlite3";
    tesmo_bench::write_heavy_database(path);
    auto store = tesmo_core::store::Store::open(path, *tesmo_core::time::ReportZone::find("Asia/Shanghai"));
    if (!store) throw std::runtime_error(store.error().message());
    std::vector<tesmo_core::store::MetadataEntry> settings{
        {"wellness_config", R"({"enabled":true,"eyeRestMin":20,"waterMin":45,"breatheMin":60,"todoRemind":true})"}};
    if (argc == 2) settings.emplace_back("app_onboarding_completed", "1");
    tesmo_bench::check(store->set_metadata_entries(settings), "settings");
    tesmo_bench::check(store->checkpoint_wal(), "checkpoint");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "seed_heavy_database: %s\n", e.what());
    return 1;
  }
  return 0;
}
