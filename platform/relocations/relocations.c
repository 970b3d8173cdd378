/* Stand-in for the relocation library.
 *
 * get_relocated_dir (key, buffer, size) answers from the environment variable
 * QVRELOCATIONS_ANSWERS, read on every call: a list of entries separated by ';'
 *
 *   key=/some/dir   copies the directory into the buffer (cut at size bytes,
 *                   terminated only when it fits, like strncpy) and returns 12
 *   key:N           returns the number N and leaves the buffer alone
 *
 * Keys not in the list, and every key while the variable is unset, get 0
 * ("keep the default"). Each call is appended, as "key\n", to the file named by
 * QVRELOCATIONS_LOG when that is set. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void logCall(const char* key) {
    const char* path = getenv("QVRELOCATIONS_LOG");
    if (path == NULL || *path == '\0') {
        return;
    }
    /* Close-on-exec ("e"): a program another thread starts keeps none of it. */
    FILE* f = fopen(path, "ae");
    if (f != NULL) {
        fprintf(f, "%s\n", key);
        fclose(f);
    }
}

int get_relocated_dir(const char* key, char* buffer, int size) {
    logCall(key);
    const char* answers = getenv("QVRELOCATIONS_ANSWERS");
    if (answers == NULL || key == NULL) {
        return 0;
    }
    size_t keyLength = strlen(key);
    const char* entry = answers;
    while (*entry != '\0') {
        const char* end = strchr(entry, ';');
        size_t entryLength = end != NULL ? (size_t)(end - entry) : strlen(entry);
        if (entryLength > keyLength && strncmp(entry, key, keyLength) == 0) {
            const char* value = entry + keyLength + 1;
            size_t valueLength = entryLength - keyLength - 1;
            if (entry[keyLength] == ':') {
                char number[32];
                if (valueLength >= sizeof number) {
                    return 0;
                }
                memcpy(number, value, valueLength);
                number[valueLength] = '\0';
                return atoi(number);
            }
            if (entry[keyLength] == '=') {
                if (size > 0) {
                    size_t room = (size_t)size;
                    size_t n = valueLength < room ? valueLength : room;
                    memcpy(buffer, value, n);
                    if (n < room) {
                        buffer[n] = '\0';
                    }
                }
                return 12;
            }
        }
        if (end == NULL) {
            break;
        }
        entry = end + 1;
    }
    return 0;
}
