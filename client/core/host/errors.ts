/** Why the host's HTTP facility did not deliver a reply. */
export type HostHttpFailureKind = 'refused' | 'network' | 'cancelled';

/** A request the host refused (outside the URL scope, malformed) or could not complete. */
export class HostHttpError extends Error {
  constructor(
    message: string,
    readonly kind: HostHttpFailureKind,
  ) {
    super(message);
    this.name = 'HostHttpError';
  }
}
