// The first state of a script translator's interpreter, put back after every
// description, so that a translator kept for many texts gives each of them
// what a translator made for it alone would.
//
// The recorded state is the interpreter as its initialisation left it, with
// every embedded module already loaded (loading one changes nothing but its
// entry of package.loaded; one that fails to load stays unloaded, as in a new
// interpreter). What a description may leave behind in passing is put back
// entry by entry: the globals, the registry, package.loaded, the package table
// and its preload and loaders lists, and their metatables. The scripts change
// nothing below those tables (their modules, the libraries and what the
// modules hold); the tests check that over the whole interpreter.
#pragma once

#include <lua.hpp>

/// Loads the embedded modules and records the state (no argument). Under
/// lua_cpcall: raises on failure (memory), and the state is then not recorded.
extern "C" int qvxlatorlua_captureBaseline(lua_State* L);

/// Puts the recorded state back, touching only what changed (no argument).
/// Under lua_cpcall: raises on failure (memory), and the state is then
/// half put back: the caller closes the interpreter.
extern "C" int qvxlatorlua_restoreBaseline(lua_State* L);

/// Whether the state was recorded. Needs no protection.
bool qvxlatorlua_hasBaseline(lua_State* L) noexcept;
