// A first run of libqvk47api, no hardware needed. Until the device C API is
// there, the library's one public entry is its error translator: the demo
// asks for it under a misspelt name, shows the refusal the way a user reads
// it, then asks under the right name.
#include <cstdio>

#include "qvK47API.h"
#include "readableError.h"

int main() {
    std::printf("Asking libqvk47api for the translator \"mxlator_qvk47api\" (wrong case):\n");
    qvexample::Status status;
    qvxlator_Translator* translator =
        qvxlator_exported_create("mxlator_qvk47api", "{}", status.get());
    if (translator != nullptr) {
        std::printf("unexpected: the library accepted the misspelt name\n");
        translator->destroy(translator);
        return 1;
    }
    qvexample::printReadableError(status.record());

    std::printf("\nAsking again as \"mxlator_qvK47API\":\n");
    qvexample::Status again;
    translator = qvxlator_exported_create("mxlator_qvK47API", "{}", again.get());
    if (translator == nullptr) {
        qvexample::printReadableError(again.record());
        return 1;
    }
    std::printf("translator ready (interface version %d)\n", translator->version);
    translator->destroy(translator);
    return 0;
}
