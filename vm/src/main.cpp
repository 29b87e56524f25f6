/*
 * Entry point: passes the arguments to stakkoVmMain and returns its result.
 */
#include "stakko_vm.hpp"

int main(int argc, char* argv[]) {
    return stakkoVmMain(argc, argv);
}
