/** Now as ISO 8601 UTC text with milliseconds; read through `Date.now` so tests can fix it. */
export const maintenantIso = (): string => new Date(Date.now()).toISOString();
