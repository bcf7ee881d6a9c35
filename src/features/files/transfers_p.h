#pragma once
// Inside the transfer queue: the failure codes the client gives jobs itself and the two ways a download
// attempt ends that the pump tells apart. Shared by the queue (transfers.cpp), the upload path
// (transfer_uploads.cpp), the download path (transfer_downloads.cpp) and the failure classification
// (transfer_failures.cpp); not part of the interface. A named namespace, not an unnamed one: an unnamed
// namespace in a header gives every file that includes it types of its own, so an exception thrown by
// one file would not be caught by the type another file names.

#include <QString>

#include <stdexcept>

namespace vq {

namespace transfers_internal {

inline const QString nameConflict = QStringLiteral("FILES_NAME_CONFLICT");
inline const QString uploadExpired = QStringLiteral("FILES_UPLOAD_EXPIRED");
inline const QString checksumMismatch = QStringLiteral("FILES_CHECKSUM_MISMATCH");
inline const QString fileMissing = QStringLiteral("CLIENT_FILE_MISSING");
inline const QString cannotOpen = QStringLiteral("CLIENT_CANNOT_OPEN");
inline const QString brokenAnswer = QStringLiteral("CLIENT_ANSWER_MISMATCH");
inline const QString fileError = QStringLiteral("CLIENT_FILE_ERROR");

// An answer that contradicts the file: waiting does not mend it, so it counts towards the broken
// attempts of the job.
class DownloadBroken : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A body that ended early after it brought bytes: the next attempt goes on from them.
class DownloadCut : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace transfers_internal

} // namespace vq
