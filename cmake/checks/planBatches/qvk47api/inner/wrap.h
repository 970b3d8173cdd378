/*
 * Passes decl.h's qv::shared on to its includers and declares wrapped beside it.
 */
#pragma once
#include "../decl.h"
namespace qv {
int wrapped(int value);
}
