/*
 * Starts the program services first, then makes the launcher's whole run.
 */
#include "launcher/steps.h"
#include "services/system.h"

int main() {
  services::StartProgram();
  launcher::RunLauncher();
}
