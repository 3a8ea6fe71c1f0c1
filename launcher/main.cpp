#include "launcher/steps.h"
#include "services/system.h"

int main() {
  services::system::StartProgram();
  launcher::RunLauncher();
}
