// The script translator: one Lua 5.1 interpreter per translator object.
//
// The host enters the interpreter only through lua_cpcall, so a Lua error (a
// longjmp in the C build of Lua) never crosses a C++ frame; the protected
// functions below keep no object with a destructor.
#include "support/xlator/luaHost.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <lfs.h>
#include <lua.hpp>

#include "support/exception.h"
#include "support/libraryCalls.h"
#include "support/qvapal_status.h"
#include "support/xlator/luaBaseline.h"
#include "support/xlator/payloadWriter.h"

// Declared by hand with C linkage, so that its address can stand in kLibraries next to the openers
// that come from headers.
extern "C" int luaopen_cjson(lua_State* L);

using qvxlator::PayloadWriter;

namespace {

// Borrowed, not copied: the array and the texts it points to must stay valid as long as
// interpreters may still be built, which includes a rebuild by renewInterpreter after a
// description.
const qvxlatorlua_EmbeddedScript* gScripts = nullptr;
size_t gScriptCount = 0;

// Text owned by the host between protected calls.
class OwnedText {
public:
    OwnedText() = default;
    // A copy would free the same text twice.
    OwnedText(const OwnedText&) = delete;
    OwnedText& operator=(const OwnedText&) = delete;
    ~OwnedText() { std::free(text_); }

    // Copies the interpreter's error message at the top of the stack and pops it.
    void takeMessage(lua_State* L) noexcept {
        // The pointer belongs to the Lua value on the stack, so the text is copied before the pop
        // lets the collector take it. An error value that is neither string nor number gives null
        // here, hence the fixed text.
        const char* message = lua_tostring(L, -1);
        set(message != nullptr ? message : "(error object is not a string)");
        lua_pop(L, 1);
    }
    void set(const char* text) noexcept {
        // The old text goes first, so text must not point into this same object. If strdup finds
        // no memory, text_ becomes null and get() answers with the empty string.
        std::free(text_);
        text_ = strdup(text);
    }
    const char* get() const noexcept { return text_ != nullptr ? text_ : ""; }

private:
    char* text_ = nullptr;
};

// Raises the internal fault with "internal_error":{"api":"lua","code":...,
// "string":...}; the caller adds its "qvxlatorlua_debug" object.
PayloadWriter raiseLuaFailure(qverr_Status* status, int luaCode, const char* message) {
    // The writer is returned rather than finished here, so that each caller can chain its own
    // debug object onto the same payload.
    PayloadWriter w = PayloadWriter::raise(status, qvapalerr_softwareFaultAPALInternalUseOnly,
                                           QVERR_SITE(qvapalerr_softwareFaultAPALInternalUseOnly));
    w.beginObject("internal_error")
        .string("api", "lua")
        .integer("code", luaCode)
        .string("string", message)
        .endObject();
    return w;
}

void raiseInternal(qverr_Status* status, int luaCode, const char* message, const char* debug) {
    raiseLuaFailure(status, luaCode, message)
        .beginObject("qvxlatorlua_debug")
        .string("debug", debug)
        .endObject();
}

// ---------------------------------------------------------------------------
// Libraries

struct Library {
    const char* name;
    lua_CFunction open;
    bool module; // registered in package.loaded when the opener does not
};

// Opened in this order. The standard openers enter themselves in package.loaded, so their flag is
// false. The package library has to be open before preloadScript runs, which stores into its
// preload table.
const Library kLibraries[] = {
    {"", luaopen_base, false},
    {LUA_LOADLIBNAME, luaopen_package, false},
    {LUA_TABLIBNAME, luaopen_table, false},
    {LUA_IOLIBNAME, luaopen_io, false},
    {LUA_OSLIBNAME, luaopen_os, false},
    {LUA_STRLIBNAME, luaopen_string, false},
    {LUA_MATHLIBNAME, luaopen_math, false},
    {LUA_DBLIBNAME, luaopen_debug, false},
    {"lfs", luaopen_lfs, true},
    {"stdint", qvxlatorlua_openStdint, true},
    {"cjson", luaopen_cjson, true},
    {"qvxlatorluautils", qvxlatorlua_openUtils, true},
};

// Runs under lua_cpcall, which passes the Library as a light userdata at index 1. The opener gets
// the library name as its argument, as luaL_openlibs would call it.
int openLibrary(lua_State* L) {
    const auto* library = static_cast<const Library*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    lua_pushcfunction(L, library->open);
    lua_pushstring(L, library->name);
    lua_call(L, 1, 1);
    if (library->module && lua_istable(L, -1)) {
        lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
        lua_getfield(L, -1, library->name);
        // An entry the opener made itself is left alone. Otherwise the module table, three below
        // the top, is stored under the library's name, so that require finds it without searching
        // for a file.
        if (lua_isnil(L, -1)) {
            lua_pushvalue(L, -3);
            lua_setfield(L, -3, library->name);
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Preloading

struct PreloadArgs {
    const qvxlatorlua_EmbeddedScript* script;
    const char* moduleName;
};

// Compiles a script without running it and stores the chunk in package.preload under the module
// name. The chunk runs at the first require of that name.
int preloadScript(lua_State* L) {
    const auto* args = static_cast<const PreloadArgs*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    const int rc =
        luaL_loadbuffer(L, args->script->text, args->script->size, args->script->fileName);
    if (rc != 0) {
        // Rethrows the loader's message, so the host sees the status of a runtime error whatever
        // the loader returned: a syntax error (3) arrives from lua_cpcall as 2.
        return lua_error(L);
    }
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_getfield(L, -1, LUA_LOADLIBNAME);
    lua_getfield(L, -1, "preload");
    lua_pushvalue(L, 1);
    lua_setfield(L, -2, args->moduleName);
    return 0;
}

bool hasExtension(const char* name, const char* extension) {
    const size_t n = std::strlen(name);
    const size_t e = std::strlen(extension);
    // The strict comparison refuses a name that is nothing but the extension: ".lua" has n = e = 4
    // and fails, while "a.lua" has n = 5 and is compared from its second character. Case matters.
    return n > e && std::strcmp(name + n - e, extension) == 0;
}

// ---------------------------------------------------------------------------
// Set-up and calls

struct SetupArgs {
    const char* name;
    const char* registrationInfo;
};

// Loads the main module from the preload table, then calls the global set-up function that this
// module must have defined; if it is missing, the call raises and initialisation fails. Null
// arguments reach the script as nil.
int setupEnv(lua_State* L) {
    const auto* args = static_cast<const SetupArgs*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    lua_getglobal(L, "require");
    lua_pushstring(L, "qvxlatorlua");
    lua_call(L, 1, 0);
    lua_getglobal(L, "qvxlatorlua_setupEnv");
    lua_pushstring(L, args->name);
    lua_pushstring(L, args->registrationInfo);
    lua_call(L, 2, 0);
    return 0;
}

// What building the interpreter anew takes, kept in its registry under this
// address: {name, registration info, whether it maps codes}.
const char kOriginKey = 0;

struct OriginArgs {
    const char* name;
    const char* registrationInfo;
};

// Lua copies both strings, so the origin outlives the caller's arguments. The third slot starts as
// false and is set by defineUnmap. A null name or registration info is stored as nil, and
// renewInterpreter then builds nothing.
int keepOrigin(lua_State* L) {
    const auto* args = static_cast<const OriginArgs*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    lua_pushlightuserdata(L, const_cast<char*>(&kOriginKey));
    lua_createtable(L, 3, 0);
    lua_pushstring(L, args->name);
    lua_rawseti(L, -2, 1);
    lua_pushstring(L, args->registrationInfo);
    lua_rawseti(L, -2, 2);
    lua_pushboolean(L, 0);
    lua_rawseti(L, -2, 3);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return 0;
}

// Builds the translator's interpreter anew, as its creation did; without
// its origin, or when that fails, the translator has no interpreter.
void renewInterpreter(qvxlator_Translator* translator) noexcept {
    lua_State* L = translator->luaState;
    char* name = nullptr;
    char* registrationInfo = nullptr;
    bool mapsCodes = false;
    // Runs outside lua_cpcall, so it keeps to calls that cannot raise: raw reads, and lua_tostring
    // only after the type check, when it has nothing to convert.
    lua_settop(L, 0);
    lua_pushlightuserdata(L, const_cast<char*>(&kOriginKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, 1)) {
        lua_rawgeti(L, 1, 1);
        lua_rawgeti(L, 1, 2);
        lua_rawgeti(L, 1, 3);
        if (lua_type(L, 2) == LUA_TSTRING && lua_type(L, 3) == LUA_TSTRING) {
            // Copied into host memory because the originals die with lua_close below, while the
            // rebuild still needs them.
            name = strdup(lua_tostring(L, 2));
            registrationInfo = strdup(lua_tostring(L, 3));
        }
        mapsCodes = lua_toboolean(L, 4) != 0;
    }
    lua_close(L);
    // Cleared before the rebuild, so that the closed interpreter is not left behind when there is
    // no origin to build from.
    translator->luaState = nullptr;
    if (name != nullptr && registrationInfo != nullptr) {
        // A status of its own: a failed rebuild does not disturb the result of the description
        // just made. It shows at the next description, which finds no interpreter and raises.
        qverr_Status status;
        qverr_Status_init(&status);
        if (mapsCodes) {
            qvmxl_initTranslator(translator, name, registrationInfo, &status);
        } else {
            qvxlatorlua_initTranslator(translator, name, registrationInfo, &status);
        }
        qverr_Status_release(&status);
    }
    std::free(name);
    std::free(registrationInfo);
}

int32_t identity(int32_t code) { return code; }

// Shared by all interpreters and read at each call, so a new mapping also takes effect in
// translators that already exist.
qvmxl_UnmapErrorCodeFn gUnmap = identity;

int unmapErrorCode(lua_State* L) {
    // An argument that is no number raises a Lua error, which unwinds to the protected call the
    // script runs in.
    const auto code = static_cast<int32_t>(luaL_checkinteger(L, 1));
    lua_pushinteger(L, gUnmap(code));
    return 1;
}

// Must run after keepOrigin, whose table it marks so that a rebuild goes through
// qvmxl_initTranslator again, and before the first description, so that the recorded first state
// contains the new global. Otherwise putting that state back would remove it.
int defineUnmap(lua_State* L) {
    lua_register(L, "qvmxl_unmapErrorCode", unmapErrorCode);
    lua_pushlightuserdata(L, const_cast<char*>(&kOriginKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) {
        lua_pushboolean(L, 1);
        lua_rawseti(L, -2, 3);
    }
    return 0;
}

// Carries input into callDescription and results out of it. Plain data only, since a Lua error may
// jump past the code using it; callers zero it first, so unset results read as null, 0 or false.
struct DescArgs {
    bool dynamic;
    int32_t code;        // static
    const char* payload; // dynamic
    const char* format;  // dynamic
    uint32_t language;
    uint32_t ade;
    int callStatus; // status of the script call itself, when it failed
    char* text;     // result text (malloc), or null
    size_t length;
    bool isNumber;
    lua_Integer number;
};

int callDescription(lua_State* L) {
    auto* args = static_cast<DescArgs*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    // Zero tells lua_pcall to use no handler. When the script defines one, it stays at index 1,
    // below the function and its arguments.
    int handler = 0;
    lua_getglobal(L, "qvxlatorlua_errHandler");
    if (lua_isfunction(L, -1)) {
        handler = lua_gettop(L);
    } else {
        lua_pop(L, 1);
    }
    lua_getglobal(L, "qvxlatorlua_xlator");
    lua_getfield(L, -1, args->dynamic ? "getDynamicDesc" : "getStaticDesc");
    // Drops the translator table from under the function, because lua_pcall expects the arguments
    // directly above the function.
    lua_remove(L, -2);
    int nargs;
    if (args->dynamic) {
        // A null payload or format is passed as nil.
        lua_pushstring(L, args->payload);
        lua_pushinteger(L, static_cast<lua_Integer>(args->language));
        lua_pushinteger(L, static_cast<lua_Integer>(args->ade));
        lua_pushstring(L, args->format);
        nargs = 4;
    } else {
        lua_pushinteger(L, args->code);
        lua_pushinteger(L, static_cast<lua_Integer>(args->language));
        lua_pushinteger(L, static_cast<lua_Integer>(args->ade));
        nargs = 3;
    }
    // A protected call inside the lua_cpcall of describe: it lets the handler see the error, and
    // its status is saved before lua_error rethrows the message, since the outer call would report
    // each such error as a runtime error.
    const int rc = lua_pcall(L, nargs, 1, handler);
    if (rc != 0) {
        args->callStatus = rc;
        return lua_error(L);
    }
    // Tests the type proper, so a string such as "12" stays a text. A number from a dynamic
    // description is an error code for describe to raise; from a static one it falls through and
    // gives the empty text.
    if (args->dynamic && lua_type(L, -1) == LUA_TNUMBER) {
        args->isNumber = true;
        args->number = lua_tointeger(L, -1);
        return 0;
    }
    size_t length = 0;
    const char* text = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &length) : "";
    // The copy must outlive the Lua string, which may go when the first state is put back. One
    // byte more holds the terminator, so an empty text still allocates. Nothing after this
    // allocation can raise a Lua error, so the buffer always reaches describe.
    args->text = static_cast<char*>(std::malloc(length + 1));
    if (args->text == nullptr) {
        return luaL_error(L, "not enough memory");
    }
    std::memcpy(args->text, text, length);
    args->text[length] = '\0';
    args->length = length;
    return 0;
}

// A record to report into: present, without an error, and able to grow its
// payload (a record without its reallocate callback is left untouched).
bool usableRecord(const qverr_Status* status) {
    return status != nullptr && status->code >= 0 && status->reallocate != nullptr;
}

// Runs one description call; returns the caller's copy of the text or null.
// The call starts from the interpreter's first state (recorded before the
// first call) and that state is put back after it; where recording or
// putting back fails, the interpreter is built anew instead.
char* describe(qvxlator_Translator* translator, DescArgs& args, qvxlator_AllocateFn allocate,
               void* allocateContext, qverr_Status* status, const char* debug) {
    lua_State* L = translator != nullptr ? translator->luaState : nullptr;
    if (L == nullptr) {
        raiseInternal(status, 0, "translator has no interpreter", debug);
        return nullptr;
    }
    bool recorded = qvxlatorlua_hasBaseline(L);
    if (!recorded) {
        recorded = lua_cpcall(L, qvxlatorlua_captureBaseline, nullptr) == 0;
        // Clears the error message that a failed recording leaves on the stack. The description
        // still runs; the interpreter is replaced afterwards.
        lua_settop(L, 0);
    }
    char* result = nullptr;
    const int rc = lua_cpcall(L, callDescription, &args);
    if (rc != 0) {
        OwnedText message;
        message.takeMessage(L);
        // The status of the script call itself is preferred; it is 0 when the failure came before
        // or after that call, for example while fetching the function, and then rc is reported.
        raiseInternal(status, args.callStatus != 0 ? args.callStatus : rc, message.get(), debug);
    } else if (args.isNumber) {
        // The script's number becomes the code raised. With 0 nothing is raised, and the caller
        // gets null with its status unchanged.
        if (args.number != 0) {
            PayloadWriter w = PayloadWriter::raise(status, static_cast<int32_t>(args.number),
                                                   QVERR_SITE((int32_t)lua_tointeger(L, -1)));
            w.beginObject("qvxlatorlua_debug").string("debug", debug).endObject();
        }
    } else {
        result =
            qvxlator_copyForCaller(args.text, args.length, allocate, allocateContext, status);
        // The caller has its own copy from its allocator, so the host's buffer is released whether
        // or not that copy succeeded.
        std::free(args.text);
    }
    // Reached after success and failure alike, and only once the text or message is in host
    // memory. L must not be used after this, as renewInterpreter closes it.
    if (!recorded || lua_cpcall(L, qvxlatorlua_restoreBaseline, nullptr) != 0) {
        renewInterpreter(translator);
    }
    return result;
}

} // namespace

void qvmxl_setUnmapErrorCode(qvmxl_UnmapErrorCodeFn unmap) {
    // Null brings back the mapping that returns codes unchanged.
    gUnmap = unmap != nullptr ? unmap : identity;
}

void qvxlatorlua_setEmbeddedScripts(const qvxlatorlua_EmbeddedScript* scripts, size_t count) {
    // Takes effect for interpreters built from now on; those that exist keep the chunks they have
    // already compiled.
    gScripts = scripts;
    gScriptCount = count;
}

// One script that fails does not stop the others: each failure is printed to stderr, and the first
// one is raised in status after the loop. The package library must already be open.
void qvxlatorlua_preloadEmbeddedModules(lua_State* L, qverr_Status* status) {
    int firstFailure = 0;
    OwnedText firstMessage;
    for (size_t i = 0; i < gScriptCount; ++i) {
        const qvxlatorlua_EmbeddedScript& script = gScripts[i];
        if (!hasExtension(script.fileName, ".lua") && !hasExtension(script.fileName, ".luac")) {
            continue;
        }
        char moduleName[256];
        std::snprintf(moduleName, sizeof moduleName, "%s", script.fileName);
        // Cuts at the last dot only, so "a.b.lua" is preloaded as "a.b".
        if (char* dot = std::strrchr(moduleName, '.')) {
            *dot = '\0';
        }
        PreloadArgs args{&script, moduleName};
        const int rc = lua_cpcall(L, preloadScript, &args);
        if (rc != 0) {
            OwnedText message;
            message.takeMessage(L);
            std::fprintf(stderr, "ERROR: Failed to load \"%s\": %s\n", script.fileName,
                         message.get());
            if (firstFailure == 0) {
                firstFailure = rc;
                firstMessage.set(message.get());
            }
        }
    }
    if (firstFailure != 0) {
        raiseInternal(status, firstFailure, firstMessage.get(),
                      "failed to add embedded modules to preload table");
    }
}

void qvxlatorlua_initTranslator(qvxlator_Translator* translator, const char* name,
                                const char* registrationInfo, qverr_Status* status) {
    // The function table is filled before anything can fail, so the translator can be destroyed
    // whatever happens below. A null luaState on return means that initialisation failed; the
    // memory of the translator stays with the caller.
    translator->version = qvxlator_kVersion;
    translator->destroy = qvxlatorlua_destroyTranslator;
    translator->getStaticDesc = qvxlatorlua_getStaticDesc;
    translator->getDynamicDesc = qvxlatorlua_getDynamicDesc;
    translator->luaState = nullptr;

    lua_State* L = luaL_newstate();
    if (L == nullptr) {
        PayloadWriter::raise(status, qvapalerr_memoryFull, QVERR_SITE(qvapalerr_memoryFull))
            .beginObject("qvxlatorlua_debug")
            .string("debug", "failed to create lua state")
            .endObject();
        return;
    }
    // An error already in the record ends the set-up here. It also lets the check after preloading
    // take a negative code as a failure of the preloading itself.
    if (status->code < 0) {
        lua_close(L);
        return;
    }

    for (const Library& library : kLibraries) {
        // The cast only fits the void* parameter; openLibrary reads the entry and does not change
        // it.
        const int rc = lua_cpcall(L, openLibrary, const_cast<Library*>(&library));
        if (rc != 0) {
            OwnedText message;
            message.takeMessage(L);
            raiseLuaFailure(status, rc, message.get())
                .beginObject("qvxlatorlua_debug")
                .string("debug", "failed to load lua lib")
                .string("lib", library.name)
                .endObject();
            lua_close(L);
            return;
        }
    }

    qvxlatorlua_preloadEmbeddedModules(L, status);
    if (status->code < 0) {
        lua_close(L);
        return;
    }

    SetupArgs setup{name, registrationInfo};
    OriginArgs origin{name, registrationInfo};
    int rc = lua_cpcall(L, setupEnv, &setup);
    if (rc == 0) {
        // The origin is kept only after a successful set-up. A failure of either step leaves its
        // message on the stack and shares the report below.
        rc = lua_cpcall(L, keepOrigin, &origin);
    }
    if (rc != 0) {
        OwnedText message;
        message.takeMessage(L);
        raiseLuaFailure(status, rc, message.get())
            .beginObject("qvxlatorlua_debug")
            .string("debug", "lua setupEnv failed")
            .string("name", name)
            .string("registrationInfo", registrationInfo)
            .endObject();
        lua_close(L);
        return;
    }
    // Handed over only when complete; the failing paths above close L themselves and leave the
    // translator without one.
    translator->luaState = L;
}

// Only the interpreter and the translator's own memory: usable while the
// library's statics are destroyed, which gives its kept translators back.
void qvxlatorlua_destroyTranslator(qvxlator_Translator* translator) {
    if (translator == nullptr) {
        return;
    }
    if (translator->luaState != nullptr) {
        lua_close(translator->luaState);
    }
    // Released with free, so the translator must come from malloc or calloc, as in
    // qvmxl_createTranslator.
    std::free(translator);
}

// The functions of a translator's table are entered from other libraries too
// (a plug-in that keeps this library's translators): they run the library's
// call frame, so that nothing they use is destroyed under them.
char* qvxlatorlua_getStaticDesc(qvxlator_Translator* translator, int32_t code,
                                uint32_t languageAndAde, qvxlator_AllocateFn allocate,
                                void* allocateContext, qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, static_cast<char*>(nullptr)));
    if (!usableRecord(status)) {
        return nullptr;
    }
    DescArgs args{};
    args.dynamic = false;
    args.code = code;
    // The low byte is the language and the next four bits are ade; higher bits are ignored. For
    // example, 0x1203 gives language 3 and ade 2.
    args.language = languageAndAde & 0xFF;
    args.ade = (languageAndAde >> 8) & 0xF;
    return describe(translator, args, allocate, allocateContext, status,
                    "failed to get static desc");
}

char* qvxlatorlua_getDynamicDesc(qvxlator_Translator* translator, const char* payload,
                                 uint32_t languageAndAde, const char* format,
                                 qvxlator_AllocateFn allocate, void* allocateContext,
                                 qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, static_cast<char*>(nullptr)));
    if (!usableRecord(status)) {
        return nullptr;
    }
    DescArgs args{};
    args.dynamic = true;
    // Borrowed for the length of the call: Lua makes its own copies when callDescription pushes
    // them, reading up to the terminating zero.
    args.payload = payload;
    args.format = format;
    args.language = languageAndAde & 0xFF;
    args.ade = (languageAndAde >> 8) & 0xF;
    return describe(translator, args, allocate, allocateContext, status,
                    "failed to get dynamic desc");
}

void qvmxl_initTranslator(qvxlator_Translator* translator, const char* name,
                          const char* registrationInfo, qverr_Status* status) {
    qvxlatorlua_initTranslator(translator, name, registrationInfo, status);
    // The failure is already in status, and there is no interpreter to define anything in.
    if (translator->luaState == nullptr) {
        return;
    }
    const int rc = lua_cpcall(translator->luaState, defineUnmap, nullptr);
    if (rc != 0) {
        OwnedText message;
        message.takeMessage(translator->luaState);
        raiseInternal(status, rc, message.get(), "failed to define qvmxl_unmapErrorCode");
        // Closed only after the message was copied and raised. Without the function the translator
        // counts as not initialised, which the null luaState tells the caller.
        lua_close(translator->luaState);
        translator->luaState = nullptr;
    }
}

qvxlator_Translator* qvmxl_createTranslator(const char* name, const char* registrationInfo,
                                            qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, static_cast<qvxlator_Translator*>(nullptr)));
    if (!usableRecord(status)) {
        return nullptr;
    }
    auto* translator =
        static_cast<qvxlator_Translator*>(std::calloc(1, sizeof(qvxlator_Translator)));
    if (translator == nullptr) {
        return nullptr;
    }
    qvmxl_initTranslator(translator, name, registrationInfo, status);
    // Both are checked, since either one marks a failed initialisation. The destroy function
    // accepts a translator without an interpreter, so the same call cleans up in each case.
    if (status->code < 0 || translator->luaState == nullptr) {
        qvxlatorlua_destroyTranslator(translator);
        return nullptr;
    }
    return translator;
}
