// Translators are found by name in process-wide lists that each library fills
// while it is loaded and empties when it is unloaded. The lists are intrusive,
// circular and doubly linked; their heads are static nodes that point to
// themselves while empty, and their nodes are static objects of the library.
// After load the lists are only read, so look-ups take no lock.
#pragma once

#include <cstring>

#include "support/htl.h"
#include "support/xlator/translator.h"

/// Node of the local list: translators that this library's own translator
/// client creates, with the settings they are created with.
struct qvxlator_Registration {
    qvxlator_Registration* next;
    qvxlator_Registration* previous;
    const char* name;
    const char* registrationInfo;
    qvxlator_CreateFn creator;
};

/// Node of the exported list: translators that outside translator libraries
/// obtain by name.
struct qvxlator_ExportedRegistration {
    qvxlator_ExportedRegistration* next;
    qvxlator_ExportedRegistration* previous;
    const char* name;
    qvxlator_CreateFn creator;
};

namespace qvxlator {

/// Head of this library's local list.
qvxlator_Registration& localRegistrations() noexcept;

/// The node of "qvxlator_default" (registration info "{}").
qvxlator_Registration& defaultRegistration() noexcept;

/// First node whose name equals name byte for byte, or null.
template <class Node> Node* findRegistration(Node& head, const char* name) noexcept {
    if (name == nullptr) {
        return nullptr;
    }
    for (Node* node = head.next; node != &head; node = node->next) {
        if (std::strcmp(node->name, name) == 0) {
            return node;
        }
    }
    return nullptr;
}

/// Appends a node at load and unlinks it at unload (a static object of the
/// registering library; statics of one source file are destroyed in reverse).
template <class Node> class Registrar {
public:
    Registrar(Node& head, Node& node) noexcept : node_(node) {
        node.previous = head.previous;
        node.next = &head;
        head.previous->next = &node;
        head.previous = &node;
    }
    Registrar(const Registrar&) = delete;
    Registrar& operator=(const Registrar&) = delete;
    ~Registrar() {
        node_.previous->next = node_.next;
        node_.next->previous = node_.previous;
        node_.next = node_.previous = nullptr;
    }

private:
    Node& node_;
};

/// The registration info of a script translator, built at load into a static
/// object of the registering library and pointed to by the node:
/// {"qvxlatorlua_xlator":"mxlator","qvxlatorlua_settings":{"driverName":"<driver
/// name>","qvSharedErrorsDir":"$_qvShared32Dir/errors","MIErrorsDir":
/// "$_qvShared32Dir/mierrors"}}. Without memory the node keeps "".
class ScriptSettings {
public:
    ScriptSettings(qvxlator_Registration& node, const char* driverName) noexcept;
    ScriptSettings(const ScriptSettings&) = delete;
    ScriptSettings& operator=(const ScriptSettings&) = delete;
    ~ScriptSettings();

private:
    qvxlator_Registration& node_;
    qvhtl::BasicString<char> text_;
    qverr_Status status_;
};

} // namespace qvxlator
