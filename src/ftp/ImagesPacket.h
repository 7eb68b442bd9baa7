#pragma once

#include "OutboxPacket.h"

#include "agents/MailboxPaths.h"

// The images packet "pktIMG.zip" of image logins and image lists. Plain file work, safe on a
// worker thread; failures throw std::runtime_error.
namespace ImagesPacket {

inline constexpr const char* PacketName = "pktIMG.zip";
inline constexpr const char* ListPacketName = "lstIMG.zip";

// Builds temp/pktIMG.zip from every file of the shared images folder when it holds any.
void BuildFull(const MailboxPaths& paths, const LogFn& log);

// Answers the uploaded lstIMG.zip (the file `received`, temp/lstIMG.zip when empty): unpacks its
// "lstIMG.txt" (lines "name;size" of the images the device holds) into temp and builds
// temp/pktIMG.zip from the images it lacks. A list with no line or a line without ";" is refused
// and "lstIMG.txt" stays in temp.
void BuildFromList(const MailboxPaths& paths, const LogFn& log, const QString& received = QString());

} // namespace ImagesPacket
