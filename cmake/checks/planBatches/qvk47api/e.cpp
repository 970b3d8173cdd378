#include <boost/archive/impl/archive_serializer_map.ipp>
