/*
 * Declares an overload of qv::shared that takes an int.
 */
namespace qv {
int shared(int value);
}
