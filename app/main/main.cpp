// The program's entry on the camera platform.
#include "app/main/StartUp.h"

int main() {
    return Zorvan::Intelli::runStartUp();
}
