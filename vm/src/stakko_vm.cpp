// Placeholder until the command line lands.
#include "stakko_vm.hpp"
int stakkoVmMain(int, char*[]) { return 0; }
