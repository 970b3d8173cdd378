/* PCI product identifiers of the family's models, K47 first. Shared by the
 * device library and the driver plug-in's product table; plain C. */
#ifndef QVK47PRODUCTIDS_H
#define QVK47PRODUCTIDS_H

#define QVK47_PRODUCT_ID_K47 0x7C47
#define QVK47_PRODUCT_ID_K48 0x7C48
#define QVK47_PRODUCT_ID_K49 0x7C49

#endif
