// What each module list looked like when the user left it: search, filter, sort and scroll.
// Memory only, on purpose: it is lost when the application restarts.

export interface ViewMemory {
  recherche: string;
  filtreStatut: string;
  triColonne: string;
  triSens: 'asc' | 'desc';
  scrollY: number;
}

const memory = new Map<string, ViewMemory>();

export function storeViewMemory(moduleId: string, view: ViewMemory): void {
  memory.set(moduleId, { ...view });
}

export function recallViewMemory(moduleId: string): ViewMemory | undefined {
  const v = memory.get(moduleId);
  return v ? { ...v } : undefined;
}
