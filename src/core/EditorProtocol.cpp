#include "EditorProtocol.h"

namespace EditorProtocol
{
Response respond(const std::uint8_t* data, std::size_t size)
{
    Response response;
    response.kind = SysexCodec::recognise(data, size);

    switch (response.kind)
    {
        case SysexCodec::Kind::configDump:
            break;
        case SysexCodec::Kind::allPresetsDump:
            response.replies.push_back(SysexCodec::allPresetsAck());
            break;
        case SysexCodec::Kind::presetDump:
            response.replies.push_back(SysexCodec::presetAck());
            break;
        case SysexCodec::Kind::probeReply:
            response.replies = {SysexCodec::probeAck(), SysexCodec::requestAllPresets()};
            response.connects = true;
            response.repliesBeforeConnecting = 1;
            return response;
        case SysexCodec::Kind::ignored:
            return response;
    }

    response.update = SysexCodec::dumpValues(data, size);
    return response;
}
} // namespace EditorProtocol
