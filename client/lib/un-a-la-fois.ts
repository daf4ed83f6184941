/**
 * Wraps an async task so that runs never overlap: a call during a run asks for one more run after
 * it, and any number of such calls share that one run. A burst of changes (a LAN cycle writing
 * hundreds of records one by one) thus costs two runs, and the last one sees them all.
 */
export function unALaFois(tache: () => Promise<void>): () => Promise<void> {
  let courant: Promise<void> | null = null;
  let suivant: Promise<void> | null = null;

  const lancer = (): Promise<void> => {
    const run = (async () => {
      try {
        await tache();
      } catch {
        // A failed run reports its own failure; the next call runs again.
      } finally {
        courant = null;
      }
    })();
    courant = run;
    return run;
  };

  return () => {
    if (!courant) return lancer();
    suivant ??= courant.then(() => {
      suivant = null;
      return courant ?? lancer();
    });
    return suivant;
  };
}
