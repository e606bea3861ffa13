// The commands of tarvol-cli. Each takes the words after its name and returns the
// exit status (session.h), having printed what it has to say.
#pragma once

#include <string>
#include <vector>

int RunRender(const std::vector<std::string>& args);
int RunInfo(const std::vector<std::string>& args);
int RunPoints(const std::vector<std::string>& args);
int RunMake(const std::vector<std::string>& args);
int RunCheck(const std::vector<std::string>& args);
int RunLyapunov(const std::vector<std::string>& args);
int RunOrbits(const std::vector<std::string>& args);
int RunSearch(const std::vector<std::string>& args);
// render --lyapunov-map: render hands its words over.
int RunLyapunovMap(const std::vector<std::string>& args);
// render --basins: likewise.
int RunBasins(const std::vector<std::string>& args);
int RunMerge(const std::vector<std::string>& args);
