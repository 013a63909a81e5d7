/*
 * Copying keeps ends, type and traced mark but no partner or block; archiving writes the base
 * record alone.
 */
#include "offset/raster_span.h"

BRANTOL_IMPLEMENT_PERSISTENT(vrRasterSpan, vdLineSpan, 1)

void vrRasterSpan::Serialize(Archive& archive)
{
    vdLineSpan::Serialize(archive);
}

std::unique_ptr<vdSpan> vrRasterSpan::Clone() const
{
    auto copy = std::make_unique<vrRasterSpan>(start, end);
    copy->type = type;
    copy->traced = traced;
    return copy;
}
