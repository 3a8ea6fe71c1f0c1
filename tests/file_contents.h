#pragma once

#include <fstream>
#include <sstream>
#include <string>

// The whole of a file's bytes, or nothing when it cannot be read.
inline std::string Contents(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}
