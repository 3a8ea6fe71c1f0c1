#include "launcher/launcher.h"
#include "services/system.h"

int main() {
  services::system::StartProgram();
  launcher::RunLauncher();
}
