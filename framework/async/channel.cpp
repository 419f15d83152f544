/*
 * Maps channel errors to string literals, so the returned views stay valid for good.
 */
#include "framework/async/channel.h"

namespace fw {

std::string_view display(ChannelError error) {
  switch (error) {
    case ChannelError::Closed:
      return "the channel is closed";
    case ChannelError::Timeout:
      return "timed out waiting for a value";
  }
  return "the channel is closed";
}

}  // namespace fw
