// Entry point of the automatic player; all of its logic lives in the library (main.hpp).
#include "main.hpp"

int main() {
    return players::run_program();
}
