#include "bench/BenchCheck.h"

int main(int argc, char** argv) {
    return kvbench::runAll(argc, argv);
}
