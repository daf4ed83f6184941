import Dexie from "dexie";

/**
 * Waits for a bulk write and, when it fails, throws its first cause (a ConstraintError, say) as a
 * single write would, instead of Dexie's wrapper; the running transaction still aborts.
 */
export async function ecritureEnLot(ecriture: Promise<unknown>): Promise<void> {
  try {
    await ecriture;
  } catch (e) {
    throw e instanceof Dexie.BulkError && e.failures.length > 0 ? e.failures[0] : e;
  }
}
