// The program's entry on the camera platform.
#include "app/main/StartUp.h"

int main() {
    const int result = Zorvan::Intelli::runStartUp();
    return result < 0 ? 1 : result;
}
