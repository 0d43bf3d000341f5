// The header's places for the update control and the realtime activity centre.
import { ActivityCenter } from '@/core/realtime';
import { UpdateControl } from '@/core/update';

export function HeaderUpdateSlot() {
  return <UpdateControl />;
}

export function HeaderActivitySlot() {
  return <ActivityCenter />;
}
