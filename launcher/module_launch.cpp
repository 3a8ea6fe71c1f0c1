#include <array>
#include <string_view>

#include "launcher/steps.h"
#include "services/system.h"

namespace launcher {
namespace {

// The module program file of each lesson, in the order the choice is compared.
struct LessonModule {
  std::string_view choice;
  std::string_view fileName;
};
constexpr std::array<LessonModule, 6> ModuleTable{{
    {"A", "ORVANDE.KVX"},
    {"B", "TELSIR.KVX"},
    {"C", "MABRUNE.KVX"},
    {"D", "SOLVARIN.KVX"},
    {"E", "QUESTRAL.KVX"},
    {"F", "PRANDEL.KVX"},
}};

constexpr std::string_view kInspectionModuleFile = "WODRINE.KVX";

}  // namespace

void LaunchInspectionModule() {
  services::HandOver(kInspectionModuleFile);
}

// The hand-over replaces the program, so the first match is the last thing it does.
void LaunchLessonModule(std::string_view choice) {
  for (const LessonModule& module : ModuleTable) {
    if (choice == module.choice) {
      services::HandOver(module.fileName);
    }
  }
}

}  // namespace launcher
