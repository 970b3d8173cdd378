// The default translator: explains codes from the standard errors directory
// only, and renders no payloads.
#include <cstring>

#include "support/exception.h"
#include "support/qvapal_status.h"
#include "support/xlator/errorFiles.h"
#include "support/xlator/payloadWriter.h"
#include "support/xlator/translator.h"

namespace {

// The default translator is a static object shared by its users, so destroying it must free
// nothing.
void destroyNothing(qvxlator_Translator*) {}

qvxlator_Translator gDefaultTranslator = {
    qvxlator_kVersion, destroyNothing, qvxlator_defaultGetStaticDesc, nullptr, nullptr,
};

// The position is the language index and the text is the name of that language's folder under an
// errors directory. Index 0 must stay English, because describeFromErrorsDir falls back to 0.
const char* const kLanguageNames[] = {"English",  "French", "German",
                                      "Japanese", "Korean", "ChineseS"};

} // namespace

// Gives null for an index past the table, such as 6, which the directory search turns into the
// invalid language error.
const char* qvxlator_languageName(uint32_t language) {
    return language < sizeof kLanguageNames / sizeof kLanguageNames[0] ? kLanguageNames[language]
                                                                       : nullptr;
}

// Both text arguments are ignored and each successful call returns the same object. A null status
// is accepted and counts as success.
qvxlator_Translator* qvxlator_createDefaultTranslator(const char*, const char*,
                                                      qverr_Status* status) {
    if (status != nullptr && status->code < 0) {
        return nullptr;
    }
    return &gDefaultTranslator;
}

char* qvxlator_copyForCaller(const char* text, size_t length, qvxlator_AllocateFn allocate,
                             void* context, qverr_Status* status) {
    if (allocate == nullptr) {
        // Without an allocator there is nowhere to put the text: a refusal, not a null success.
        if (status != nullptr) {
            qvxlator::PayloadWriter::raise(status, qvapalerr_invalidParameter,
                                           QVERR_SITE(qvapalerr_invalidParameter))
                .beginObject("qvxlator_debug")
                .string("debug", "no allocate function")
                .endObject();
        }
        return nullptr;
    }
    // One byte more than length is requested for the terminator written below.
    auto* result = static_cast<char*>(allocate(nullptr, length + 1, context, status));
    if (result == nullptr || status->code < 0) {
        return nullptr;
    }
    std::memcpy(result, text, length);
    result[length] = '\0';
    return result;
}

char* qvxlator_defaultGetStaticDesc(qvxlator_Translator*, int32_t code, uint32_t languageAndAde,
                                    qvxlator_AllocateFn allocate, void* allocateContext,
                                    qverr_Status* status) {
    qvhtl::BasicString<char> directory;
    qvxlator_defaultErrorsDir(directory, status);
    if (status->code < 0) {
        return nullptr;
    }
    return qvxlator::describeFromErrorsDir(directory.c_str(), code, languageAndAde, allocate,
                                           allocateContext, status);
}

// Searches with a status of its own, so that a failure in the requested language can be dropped
// before the English attempt. Only the outcome of the last attempt reaches the caller's status.
char* qvxlator::describeFromErrorsDir(const char* directory, int32_t code, uint32_t languageAndAde,
                                      qvxlator_AllocateFn allocate, void* allocateContext,
                                      qverr_Status* status) {
    if (status->code < 0) {
        return nullptr;
    }
    // The low byte is the language and bits 8 to 11 are the ade value: 0x0302 gives language 2
    // (German) and ade 3.
    uint32_t language = languageAndAde & 0xFF;
    qvhtl::BasicString<char> text;
    qverr_Status local;
    qverr_Status_init(&local);
    qvxlator_findDescriptionInErrorsDir(directory, code, language, text, &local);
    // An error counts like a missing text here. Language 9, for instance, fails as invalid and is
    // then retried as 0; a request for 0 is not repeated.
    if ((text.size() == 0 || local.code < 0) && language != 0) {
        // The first failure must be released and the status set up again, since the search returns
        // at once when given an error status.
        qverr_Status_release(&local);
        qverr_Status_init(&local);
        language = 0;
        qvxlator_findDescriptionInErrorsDir(directory, code, language, text, &local);
    }

    char* result = nullptr;
    if (local.code < 0) {
        qverr_Status_merge(status, &local, nullptr);
    } else if (text.size() == 0) {
        // The language reported is 0 because the last search was in English, whether requested or
        // reached by the fallback.
        qvxlator::PayloadWriter::raise(status, qvapalerr_resourceNotFound,
                                       QVERR_SITE(qvapalerr_resourceNotFound))
            .beginObject("qvxlator_debug")
            .string("qvxlator_defaultTranslator", "couldn't find description for code")
            .integer("code", code)
            .integer("lang", 0)
            .integer("ade", static_cast<int32_t>((languageAndAde >> 8) & 0xF))
            .endObject();
    } else {
        result = qvxlator_copyForCaller(text.c_str(), text.size(), allocate, allocateContext, status);
    }
    qverr_Status_release(&local);
    return result;
}
