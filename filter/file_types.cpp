#include "filter/file_types.h"

const FileTypeEntry kFileTypeTable[kFileTypeCount] = {
    {kFileIdProject98, kFileTypeMarker, "Microsoft Project98"},
    {kFileIdProject2000, kFileTypeMarker, "Microsoft Project 2000"},
    {kFileIdProject2002, kFileTypeMarker, "Microsoft Project 2002"},
    {kFileIdProject2007, kFileTypeMarker, "Microsoft Project 2007"},
    {kFileIdProject2010, kFileTypeMarker, "Microsoft Project 2010"},
    {kFileIdProject2013, kFileTypeMarker, "Microsoft Project 2013"},
};
