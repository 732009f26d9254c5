/*
 * Builds an UpdateSource from BuildConfig's server and key, leaving requestTimeout at its default.
 */
#include "UpdateSource.h"

#include "BuildConfig.h"

UpdateSource UpdateSource::FromBuild()
{
    UpdateSource source;
    source.server = QString::fromUtf8(BuildConfig::updateServer);
    source.publicKeyHex = QString::fromUtf8(BuildConfig::updatePublicKeyHex);
    return source;
}
