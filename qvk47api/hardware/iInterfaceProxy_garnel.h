// Interfaces of the Garnel family's kernel driver: the platform interfaces the
// driver offers every device of the platform and the family's own command set.
// Every request method packs its arguments and the caller's status code into
// an input block, issues exactly one request on the device file and copies the
// output block to its out-arguments and result (rows and block layouts:
// garnelRequests.h). A method whose status already holds an error issues
// nothing and returns 0. Outputs and the result are delivered whenever the
// system call succeeds, also when the driver reports an error: test the status
// before using them. Nothing throws.
#pragma once

#include <cstdint>

#include "hardware/garnelRequests.h"
#include "hardware/iInterfaceProxy_deviceWindow.h"
#include "support/deviceInterfaceProxy.h"

namespace qvK47API {

#define QV_DECLARE_REQUEST(kind, name, code, R, params, ...) virtual R name params = 0;

class iInterfaceProxy_atomicfpxddk_attribute : public virtual nQVAPAL000::iInterfaceProxy {
public:
    QV_FPX_ATTRIBUTE_REQUESTS(QV_DECLARE_REQUEST)
};

/// configurationRequest0B takes no status and reports nothing, not even a
/// failed system call.
class iInterfaceProxy_atomicfpxddk_configuration : public virtual nQVAPAL000::iInterfaceProxy {
public:
    QV_FPX_CONFIGURATION_REQUESTS(QV_DECLARE_REQUEST)
};

class iInterfaceProxy_atomicfpxddk_io : public virtual nQVAPAL000::iInterfaceProxy {
public:
    QV_FPX_IO_REQUESTS(QV_DECLARE_REQUEST)
};

class iInterfaceProxy_atomicfpxddk_irq : public virtual nQVAPAL000::iInterfaceProxy {
public:
    QV_FPX_IRQ_REQUESTS(QV_DECLARE_REQUEST)
};

class iInterfaceProxy_atomicfpxddk_fifo : public virtual nQVAPAL000::iInterfaceProxy {
public:
    QV_FPX_FIFO_REQUESTS(QV_DECLARE_REQUEST)
};

class iInterfaceProxy_atomicfpxddk_flash : public virtual nQVAPAL000::iInterfaceProxy {
public:
    QV_FPX_FLASH_REQUESTS(QV_DECLARE_REQUEST)
};

class iInterfaceProxy_atomicfpxddk_p2p : public virtual nQVAPAL000::iInterfaceProxy {
public:
    QV_FPX_P2P_REQUESTS(QV_DECLARE_REQUEST)
};

class iInterfaceProxy_atomicfpxddk_configure_personality_common
    : public virtual nQVAPAL000::iInterfaceProxy {
public:
    QV_FPX_PERSONALITY_REQUESTS(QV_DECLARE_REQUEST)
};

class iInterfaceProxy_arm : public virtual nQVAPAL000::iInterfaceProxy {
public:
    QV_ARM_REQUESTS(QV_DECLARE_REQUEST)
};

class iInterfaceProxy_routing : public virtual nQVAPAL000::iInterfaceProxy {
public:
    QV_ROUTING_REQUESTS(QV_DECLARE_REQUEST)
};

/// The FPX driver interfaces together; declares nothing of its own.
class iInterfaceProxy_atomicfpxddk : public virtual nQVAPAL000::iInterfaceProxy,
                                     public virtual iInterfaceProxy_atomicfpxddk_attribute,
                                     public virtual iInterfaceProxy_atomicfpxddk_configuration,
                                     public virtual iInterfaceProxy_atomicfpxddk_io,
                                     public virtual iInterfaceProxy_atomicfpxddk_irq,
                                     public virtual iInterfaceProxy_atomicfpxddk_fifo,
                                     public virtual iInterfaceProxy_atomicfpxddk_flash,
                                     public virtual iInterfaceProxy_atomicfpxddk_p2p {};

/// Everything the family's driver offers, plus its own command set.
class iInterfaceProxy_garnel
    : public virtual nQVAPAL000::iInterfaceProxy,
      public virtual iInterfaceProxy_atomicfpxddk,
      public virtual iInterfaceProxy_atomicfpxddk_configure_personality_common,
      public virtual iInterfaceProxy_arm,
      public virtual iInterfaceProxy_deviceWindow,
      public virtual iInterfaceProxy_routing {
public:
    QV_GARNEL_FAMILY_REQUESTS(QV_DECLARE_REQUEST)
};

#undef QV_DECLARE_REQUEST

} // namespace qvK47API
