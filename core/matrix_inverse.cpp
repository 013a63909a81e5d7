/*
 * Keeps the message and string services out of the template header.
 */
#include "core/matrix_inverse.h"

#include "platform/message_service.h"
#include "platform/string_table.h"

namespace ge_detail {

void reportSingularMatrix()
{
    showPlainMessage(appString(IDS_GEOMETRY_ERROR), MB_OK);
}

}  // namespace ge_detail
