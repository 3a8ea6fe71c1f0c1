#pragma once

#include <array>
#include <string_view>

// The module files the launcher hands over to, each under its fixed name, and
// the menu letter that starts it ("@" is the hidden inspection key). The build
// reads the names from this table, one entry a line, so keep that form.
namespace console_link {

struct ModuleFile {
  char letter;
  std::string_view name;
};
inline constexpr std::array<ModuleFile, 7> kModuleFiles{{
    {'A', "ORVANDE.KVX"},
    {'B', "TELSIR.KVX"},
    {'C', "MABRUNE.KVX"},
    {'D', "SOLVARIN.KVX"},
    {'E', "QUESTRAL.KVX"},
    {'F', "PRANDEL.KVX"},
    {'@', "WODRINE.KVX"},
}};

}  // namespace console_link
