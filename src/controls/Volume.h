#pragma once
// The volume and mute keys and the output device.
#include <string>
#include <vector>

namespace tav {

struct Core;
class Player;

// Player::setVolume, then speaks "Volume N%".
void SetVolume(Player& player, float volume);
void VolumeUp(Player& player);    // command 207
void VolumeDown(Player& player);  // command 208
void ToggleMute(Player& player);  // command 218

struct DeviceMenuItem {
    int command;  // 5000 + device index
    std::string name;
    bool checked;
};
// The name a device is shown and spoken by: the system's name, or a
// translated word for the audio library's and the program's own names.
std::string DeviceDisplayName(const std::string& name);
// The enabled output devices as the device menu lists them.
std::vector<DeviceMenuItem> DeviceMenuItems(const Player& player);
// Command 5000 + index: switches and says so.
void SwitchToDevice(Core& core, int index);
// Re-opens the output on another device, keeping the place and the paused state.
bool SwitchOutputDevice(Core& core, int index);

}  // namespace tav
