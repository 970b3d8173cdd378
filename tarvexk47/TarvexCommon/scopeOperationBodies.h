// Defines the operations of chosen groups of ScopeOperations.h from the table.
// A source defines TARVEX_BODY_<GROUP>(result, name, params) for each group it
// supplies, includes this header (which makes every other group expand to
// nothing) and expands TARVEX_SCOPE_OPERATIONS(TARVEX_DEFINE_BODIES).
// No include guard: every source sets its own groups.

#define TARVEX_DEFINE_BODIES(group, result, name, params, args)                                    \
    TARVEX_BODY_##group(result, name, params)

#ifndef TARVEX_BODY_PURE
#define TARVEX_BODY_PURE(result, name, params)
#endif
#ifndef TARVEX_BODY_UNSUPPORTED
#define TARVEX_BODY_UNSUPPORTED(result, name, params)
#endif
#ifndef TARVEX_BODY_SILENT
#define TARVEX_BODY_SILENT(result, name, params)
#endif
#ifndef TARVEX_BODY_CONFIG_LIST
#define TARVEX_BODY_CONFIG_LIST(result, name, params)
#endif
#ifndef TARVEX_BODY_BASIC
#define TARVEX_BODY_BASIC(result, name, params)
#endif
#ifndef TARVEX_BODY_CONFIGURE
#define TARVEX_BODY_CONFIGURE(result, name, params)
#endif
#ifndef TARVEX_BODY_ATTRIBUTES
#define TARVEX_BODY_ATTRIBUTES(result, name, params)
#endif
#ifndef TARVEX_BODY_FETCH
#define TARVEX_BODY_FETCH(result, name, params)
#endif
#ifndef TARVEX_BODY_MEASURE
#define TARVEX_BODY_MEASURE(result, name, params)
#endif
#ifndef TARVEX_BODY_AUTOSETUP
#define TARVEX_BODY_AUTOSETUP(result, name, params)
#endif
