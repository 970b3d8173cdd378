// Placeholder until the device API can open a simulated session.
#include <cstdio>
int main() {
    std::puts("qvk47 driver stack: nothing to demonstrate yet.");
    return 0;
}
